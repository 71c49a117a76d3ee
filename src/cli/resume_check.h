#pragma once

#include <string>
#include <vector>

namespace quillon::cli {

// Whether the outputs of a stopped pass can be continued from `source`
// without storing anything at the stop. The stop wrote the outputs last, so:
//   - none of `outputs` exists: these are not the stopped pass's outputs;
//   - the source was modified later than the newest of them: it may no longer
//     begin with the lines the stopped pass read.
// Returns the message that refuses the resume, or an empty text. A source
// that was changed without a newer modification time cannot be told apart.
std::string ResumeProblem(const std::string& source, const std::vector<std::string>& outputs);

}  // namespace quillon::cli
