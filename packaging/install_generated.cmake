# Run by "cmake --install" (and by CPack): writes the files that name the
# folders of the prefix chosen then. GLW_VERSION, GLW_LIBDIR and
# GLW_INCLUDEDIR come from the configuration.
# No component registry is installed: every client finds the engine by its
# soname (libglw.so.1) where the system's loader looks, so the registry in
# /etc/xdg stays the installer's (setup and regsvr32 run as root write it).
set(prefix ${CMAKE_INSTALL_PREFIX})
if(IS_ABSOLUTE ${GLW_LIBDIR})
    set(libdir ${GLW_LIBDIR})
else()
    set(libdir ${prefix}/${GLW_LIBDIR})
endif()

set(pc "$ENV{DESTDIR}${libdir}/pkgconfig/glw.pc")
message(STATUS "Installing: ${pc}")
file(WRITE ${pc} "prefix=${prefix}
libdir=${libdir}
includedir=${prefix}/${GLW_INCLUDEDIR}/glyphwright

Name: glw
Description: le moteur de conversion de Glyphwright, une interface C (glw.h)
Version: ${GLW_VERSION}
Libs: -L\${libdir} -lglw
Cflags: -I\${includedir}
")
