// Identifiers of the stand-in's menus, export dialog and embedded sample register.
#pragma once

#define IDM_MENU6 100
#define IDM_MENU5 101
#define IDM_EXPORT 110
#define IDM_EXIT 111
#define IDM_ABOUT 112

#define IDD_EXPORT 200
#define IDC_FILE 201
#define IDC_ACCOUNT 202
#define IDC_FROM 203
#define IDC_TO 204
#define IDC_TRANSACTIONS 205
#define IDC_MEMOS 206
#define IDC_CATEGORIES 207
#define IDC_SPLITS 208
#define IDC_CLEARED 209
#define IDC_ADDRESSES 210
#define IDC_INCLUDE 211

#define IDR_SAMPLE 300
