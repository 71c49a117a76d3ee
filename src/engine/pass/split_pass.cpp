/*
 * Runs a split pass by giving RunPass a body that it calls back step by step. Targets reads the
 * masks and fixes the flush order, Start builds the matcher and the buffers, and Sink puts a
 * router on top of them. The lines then go through that router into the buffers, and Finish writes
 * out what they still hold.
 */
#include "engine/pass/split_pass.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/output/output_buffers.h"
#include "engine/pass/pass_frame.h"
#include "engine/pass/routing.h"
#include "engine/run_driver.h"
#include "lineops/mask_matcher.h"
#include "lineops/prepare_rule.h"

namespace quillon {

namespace {

// The targets of a split, in the order of its final flush, target 0 last.
std::vector<int> TargetsOf(TargetSet set, size_t maskCount) {
  int last = 1;
  if (set == TargetSet::AllTargets) {
    last = kLastTarget;
  } else if (set == TargetSet::PerMask) {
    // Three masks give the order 1, 2, 3, 0. With no masks the loop adds nothing and only target 0
    // is left.
    last = static_cast<int>(std::min<size_t>(maskCount, kLastTarget));
  }
  std::vector<int> order;
  for (int k = 1; k <= last; ++k) order.push_back(k);
  order.push_back(0);
  return order;
}

class SplitBody final : public PassBody {
 public:
  SplitBody(ProgramState& state, const Command& command, const PassParameters& parameters)
      : state_(state), command_(command), parameters_(parameters) {}

  std::vector<int> Targets(PassHost& host) override {
    // No window event runs before the mask memo is disabled, so this is the
    // list the pass uses; its size tells which targets the pass can write.
    if (command_.usesMasks) masks_ = host.MaskLines();
    flushOrder_ = TargetsOf(command_.targets, masks_.size());
    return flushOrder_;
  }

  std::vector<int> WrittenTargets() const override {
    // Counts on masks_ still being whole, so it has to run before Start moves the masks into the
    // matcher.
    return WrittenTargetsOf(command_, masks_.size());
  }

  void Start(PassHost& host, const PassStart& start, const LiveSettings& live) override {
    if (command_.method == SplitMethod::Prepare) rule_ = ParsePrepareRule(host.PrepareSetting());
    if (command_.usesMasks) matcher_.emplace(std::move(masks_));
    buffers_.emplace(host, live, start.failures, start.source);
  }

  LineSink& Sink(const SourceReader& reader) override {
    buffers_->HoldSourceOpen(reader.fd());
    // The matcher stays null for a command without masks. Routers keep references into buffers_
    // and matcher_, so both must outlive router_.
    const RouterInputs inputs{command_.method, *buffers_, matcher_ ? &*matcher_ : nullptr,
                              state_.random,   rule_,     parameters_};
    router_ = command_.makeRouter(inputs);
    return *router_;
  }

  void Finish(const PassStart&, PassOutcome&) override {
    // With the router gone, no line can be added during the final flush.
    router_.reset();
    buffers_->FlushAll(flushOrder_);
    buffers_->Finish();
  }

  void Release() noexcept override {
    // Users go before what they refer to. After an early failure some of these were never made,
    // and resetting an empty one does nothing.
    router_.reset();
    buffers_.reset();
    matcher_.reset();
  }

 private:
  ProgramState& state_;
  const Command& command_;
  const PassParameters& parameters_;
  TextLines masks_;
  std::vector<int> flushOrder_;
  PrepareRule rule_;
  std::optional<MaskMatcher> matcher_;
  std::optional<OutputBuffers> buffers_;
  std::unique_ptr<LineSink> router_;
};

}  // namespace

PassOutcome RunSplit(PassHost& host, ProgramState& state, const Command& command,
                     const PassParameters& parameters) {
  SplitBody body(state, command, parameters);
  return RunPass(host, state, command, body, parameters.resumeAfter);
}

PassOutcome RunDriver(PassHost& host, ProgramState& state, SplitMethod method,
                      const PassParameters& parameters) {
  return RunSplit(host, state, *FindCommand(method, PassKind::Split), parameters);
}

}  // namespace quillon
