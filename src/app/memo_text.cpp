#include "app/memo_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include "lineops/text_lines.h"

namespace quillon {

std::string MemoText(const QPlainTextEdit& memo) {
  QString text = memo.document()->toRawText();
  for (QChar& c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  }
  return text.toStdString();
}

std::vector<std::string> MemoLines(const QPlainTextEdit& memo) {
  return SplitTextLines(MemoText(memo));
}

void SetMemoLines(QPlainTextEdit& memo, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  // A final line break adds no line, so an empty last line needs one more.
  if (!lines.empty() && lines.back().empty()) text += '\n';
  memo.setPlainText(QString::fromStdString(text));
}

}  // namespace quillon
