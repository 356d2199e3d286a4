// Resource and command identifiers, one range per kind.
#pragma once

// Dialogs: 100.
#define IDD_MAIN 100

// Icons: 101-109. The installer's file type names IDI_ARCHIVE by its id.
#define IDI_APP 101
#define IDI_ARCHIVE 102

// Controls of IDD_MAIN: 1000-1099.
#define IDC_ITEMS 1000
#define IDC_PACK 1001
#define IDC_CANCEL 1003
#define IDC_EXTRACT 1004
#define IDC_HINT 1006

// Window-menu commands: 10000 and up. A window-menu command's low four
// bits are the system's, so this id is compared whole, never masked.
#define IDM_ABOUT 10010
