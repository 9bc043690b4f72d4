// The control's side of the page table (pages/toolkit/page/page_table.h): the page that stands in
// a tab whose page is not built yet, and a page widget's IPageCommand face.
#pragma once

#include <QWidget>

#include "pages/toolkit/page/page_table.h"

namespace velmora::pages {

// A page that is not built yet: it keeps its tab, shows its caption and answers every command
// with 0.
QWidget* MakeEmptyPage(const PageContext& context);

// The pages' IPageCommand face of a page widget (null when it has none).
IPageCommand* PageCommandOf(QWidget* page);

}  // namespace velmora::pages
