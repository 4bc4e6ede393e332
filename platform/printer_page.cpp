#include "platform/printer_page.h"
