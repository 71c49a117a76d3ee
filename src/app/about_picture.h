#pragma once

#include <QPixmap>

namespace quillon {

// The about box picture, 400 x 230: a quill whose nib lets out a stream of
// text lines that fans out into a row of sheets.
QPixmap DrawAboutPicture();

}  // namespace quillon
