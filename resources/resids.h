// Resource ids of the program's own script: manifest, version block and the language name.
#pragma once

#define IDS_LANGUAGE_NAME 32007

#define IDR_VERSION 1
#define IDR_MANIFEST 1
