// The suite image list: one small icon per image index that a logger type can map to.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <map>
#include <vector>

namespace tallorex::gui {

class SuiteImageList {
 public:
  // Builds the images (drawn in code, so nothing has to be installed beside the program).
  SuiteImageList();

  // The small icon of an image index; an index without an image of its own gets the image of
  // an unknown logger type.
  QIcon Icon(int index) const;
  QPixmap Pixmap(int index) const;
  // Every index SiteIconIndex can give.
  std::vector<int> Indices() const;

 private:
  std::map<int, QPixmap> images_;
  // The same images drawn at twice the size for high-density screens.
  std::map<int, QPixmap> hiDpiImages_;
};

}  // namespace tallorex::gui
