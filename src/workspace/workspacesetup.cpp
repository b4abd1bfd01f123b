#include "workspace/workspacesetup.h"
