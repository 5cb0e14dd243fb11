#pragma once

// Which rows a tab-delimited text covers.
enum KLItemScope : int {
  KLItemScopeAll = 1,       // every row, in the order of the window's list of all rows
  KLItemScopeShown = 2,     // the rows the window shows, in the order shown
  KLItemScopeSelected = 3,  // the selected rows among those shown
};
