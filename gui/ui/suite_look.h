// The look the start-up and support dialogs share: the installation's picture (or our own drawn
// one when the installation has none) and the large title with its shadow.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <string>

class QPainter;

namespace tallorex::gui {

inline constexpr char kSplashPictureFile[] = "splash.bmp";
// Where the picture is painted in both dialogs.
inline constexpr QPoint kPictureOrigin{16, 16};

// The picture of "splash.bmp" (or `fileName`), or none when it is missing or not a bitmap.
QPixmap LoadSplashPicture(const std::string& fileName = kSplashPictureFile);
// The picture shown when the installation has none: pipes and loggers of a water network.
QPixmap DrawnSplashPicture();

// "Arial" at a pixel height and weight, as the dialogs' painted texts use it.
QFont PaintedTextFont(int pixelHeight, int weight);

// Draws `text` with its top-left corner at `topLeft`.
void DrawTextAt(QPainter& painter, const QFont& font, const QColor& colour, QPoint topLeft,
                const QString& text);

}  // namespace tallorex::gui
