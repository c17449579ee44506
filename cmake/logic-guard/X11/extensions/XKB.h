// Found first on the include path of the libraries that must not use X11.
#error "X11 belongs to platform/x11 (pellory_platform_x11); logic and interfaces reach it through platform/WindowsApi.h"
