#include "app/shell/profile.h"
