#pragma once
// Ids of the main dialog's resources and controls, shared by the code and the resource script.
#define IDD_MAIN_DIALOG 100
#define IDI_CTRLSCOPE 104
#define ID_QUIT 1
#define ID_UPPER_PANE 102
#define ID_HELP_BUTTON 103
#define ID_ICON_STATIC 105
#define ID_LOWER_PANE 106
#define ID_CONTROL_TREE 200
#define ID_LIBRARY_TREE 201
