// The control's side of the page table (pages/toolkit/page/page_table.h): a page widget's
// IPageCommand face.
#pragma once

#include <QWidget>

#include "pages/toolkit/page/page_table.h"

namespace velmora::pages {

// The pages' IPageCommand face of a page widget (null when it has none).
IPageCommand* PageCommandOf(QWidget* page);

}  // namespace velmora::pages
