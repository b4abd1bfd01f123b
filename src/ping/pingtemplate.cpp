#include "ping/pingtemplate.h"
