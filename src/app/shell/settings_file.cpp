#include "app/shell/settings_file.h"
