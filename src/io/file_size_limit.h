#pragma once
// The file size limit of the tests lives in base/, below every layer that writes files.
#include "base/file_size_limit.h"
