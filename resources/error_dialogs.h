/* Control ids of the error dialogs and the traceback list, shared by error_dialogs.rc and the
   dialog procedures; plain macros because the resource compiler reads this file too. */
#ifndef TAV_RESOURCES_ERROR_DIALOGS_H
#define TAV_RESOURCES_ERROR_DIALOGS_H

/* Answer buttons: Enter presses the default one and Esc or the close box sends IDCANCEL, so
   the continue dialog uses IDOK for Continue and IDCANCEL for Exit. The stop dialog's single
   button is IDOK; there every id means Exit. */
#define TAV_ERR_CONTINUE 1 /* IDOK */
#define TAV_ERR_EXIT 2     /* IDCANCEL */

#define TAV_ERR_HEADING 100
#define TAV_ERR_SCRIPT_PATH 101
#define TAV_ERR_TEXT 102
#define TAV_ERR_WHERE_LINE 110
#define TAV_ERR_WHERE_IN 111
#define TAV_ERR_FAILING_LINE 120
#define TAV_ERR_PRODUCT_INFO 130
#define TAV_ERR_MORE_INFO 131
#define TAV_ERR_TRACEBACK 132
#define TAV_ERR_SUPPORT 140
#define TAV_ERR_ICON 150

#define TAV_STACK_LIST 200

#endif
