// Resource and command identifiers, one range per kind.
#pragma once

// Strings: 1-99.
#define IDS_ABOUT 1

// Dialogs: 100-199.
#define IDD_MAIN 100
#define IDD_CONTENTS 110
#define IDD_BOX 120

// Icons: 101-109. The installer's file type names IDI_ARCHIVE by its id.
#define IDI_APP 101
#define IDI_ARCHIVE 102

// Controls of IDD_MAIN: 1000-1099.
#define IDC_ITEMS 1000
#define IDC_PACK 1001
#define IDC_CANCEL 1003
#define IDC_EXTRACT 1004
#define IDC_HINT 1006

// Controls of IDD_CONTENTS: 1100-1199. Close is IDCANCEL, so Escape closes.
#define IDC_CONTENTS_LIST 1100
#define IDC_CONTENTS_STATUS 1101
#define IDC_CONTENTS_EXTRACT 1102
#define IDC_CONTENTS_EXTRACT_TO 1103
#define IDC_CONTENTS_EXTRACT_SELECTED 1104

// Controls of IDD_BOX: 1200-1299; its buttons are made at run time.
#define IDC_BOX_ICON 1200
#define IDC_BOX_TEXT 1201

// Window-menu commands: 10000-10099. A window-menu command's low four
// bits are the system's, so these ids are compared whole, never masked.
#define IDM_ABOUT 10010
#define IDM_OPEN_ARCHIVE 10016

// Commands of the item list's context menu: 10100-10199.
#define IDM_REMOVE_ROW 10100
#define IDM_CLEAR_LIST 10101
