#include "kit/shell/url/url.h"
