#include "app/shell/companion.h"
