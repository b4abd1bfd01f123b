#include "workspace/linelistfile.h"
