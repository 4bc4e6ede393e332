#include "calculator/im_search.h"
