#include "app/shell/key_handler.h"
