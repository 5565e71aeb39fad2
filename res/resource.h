// Resource ids, shared by the resource script (updater.rc) and the C++ code. Plain macros,
// because the resource compiler understands nothing else.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_UPDATER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_PORT_COMBO 1000
#define IDC_OPEN_FILE 1006
#define IDC_PROGRESS 1008
#define IDC_START_UPDATE 1009
#define IDC_STATE_TEXT 1010
#define IDC_FILE_TEXT 1011
#define IDC_READ_VERSION 1012
// The desk features: what the chosen image holds, the line under the progress bar, and the
// history that unfolds below the dialog with its Copy and Save... buttons.
#define IDC_FILE_SUMMARY 1013
#define IDC_PROGRESS_LINE 1014
#define IDC_HISTORY_TOGGLE 1015
#define IDC_HISTORY 1016
#define IDC_HISTORY_COPY 1017
#define IDC_HISTORY_SAVE 1018
// Stop beside Start Update: ends a session after its current step.
#define IDC_STOP 1019
// The about box's line that says where the history is kept between runs.
#define IDC_HISTORY_LOG_FILE 1020
#define IDM_ABOUTBOX 0x0010
