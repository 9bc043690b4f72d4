// A page widget's IPageCommand face.
#include "pages/toolkit/tab_control/page_table.h"

namespace velmora::pages {

IPageCommand* PageCommandOf(QWidget* page) { return dynamic_cast<IPageCommand*>(page); }

}  // namespace velmora::pages
