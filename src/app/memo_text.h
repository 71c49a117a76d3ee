#pragma once

#include <string>
#include <vector>

class QPlainTextEdit;

namespace quillon {

// A memo's text as UTF-8 with "\n" between its lines. Unlike toPlainText it
// keeps non-breaking spaces as they were typed.
std::string MemoText(const QPlainTextEdit& memo);
// The memo's lines: a final line break adds no line, an empty memo has none.
std::vector<std::string> MemoLines(const QPlainTextEdit& memo);
void SetMemoLines(QPlainTextEdit& memo, const std::vector<std::string>& lines);

}  // namespace quillon
