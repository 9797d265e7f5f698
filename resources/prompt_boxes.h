// Control identifiers of the standard boxes' dialog templates.
#pragma once

#define TAV_PROMPT_TEXT 11
#define TAV_PROMPT_EDIT 12
#define TAV_PROMPT_LIST 101
