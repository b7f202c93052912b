// Resource ids of the main-window base.
#pragma once
#include "app/common/ZmCore_res.h"

#define IDS_HELP_LANGUAGE_DIGIT 2001
#define IDS_ASK_EXIT 2015
#define IDS_DONT_ASK_AGAIN 2016
#define IDS_HELP_TITLE 2060

#define IDI_QUESTION_EXIT 1503
#define IDI_HELP_WINDOW 1504
