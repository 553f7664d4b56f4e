// Fonts asked for by cell height, as the skin's font descriptions give it:
// the line height (ascent plus descent), not the em size.
#pragma once
#include <QFont>

// base at the largest pixel size whose line is at most cellHeight high.
QFont FontWithCellHeight(QFont base, int cellHeight);

// base, made smaller in half points (down to 6) until text, with its
// mnemonic shown, fits width pixels; base itself when it fits already.
QFont FontFittingWidth(QFont base, const QString& text, int width);
