#include "calculator/result_row.h"
