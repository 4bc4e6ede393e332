#include "platform/picture_format.h"
