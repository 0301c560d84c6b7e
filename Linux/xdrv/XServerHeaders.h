// The one way into the X server's headers. They are C and use C++ keywords
// as member names, so they are included with those words renamed, after the
// standard headers they pull in have been seen under their real names.
// Compile units that include this file are built with -fno-operator-names.
#pragma once

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#define class x_class
#define private x_private
#define public x_public
#define new x_new
#define delete x_delete
#define this x_this
#define explicit x_explicit
#define template x_template
#define typename x_typename
#define virtual x_virtual
extern "C" {
#include <xorg-server.h>
#include <xf86.h>
#include <xf86str.h>
#include <xf86_OSproc.h>
#include <xf86Priv.h>
#include <xf86Pci.h>
#include <xf86Crtc.h>
#include <xf86Modes.h>
#include <xf86RandR12.h>
#include <xf86int10.h>
#include <vbe.h>
#include <xf86DDC.h>
#include <xf86cmap.h>
#include <xf86Cursor.h>
#include <micmap.h>
#include <mipointer.h>
#include <fb.h>
#include <picturestr.h>
#include <randrstr.h>
#include <extinit.h>
#include <dgaproc.h>
#include <privates.h>
#include <regionstr.h>
#include <damage.h>
#include <mi.h>
#include <gcstruct.h>
#include <mipict.h>
#include <glyphstr.h>
#include <dixstruct.h>
#include <extnsionst.h>
#include <windowstr.h>
#include <resource.h>
#include <panoramiX.h>
#include <panoramiXsrv.h>
#include <xf86xv.h>
#include <fourcc.h>
#include <globals.h>
}
#undef class
#undef private
#undef public
#undef new
#undef delete
#undef this
#undef explicit
#undef template
#undef typename
#undef virtual
// The server's min and max macros would break the C++ library.
#undef min
#undef max
