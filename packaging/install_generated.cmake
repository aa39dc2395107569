# Run by "cmake --install" (and by CPack): writes the files that name the
# folders of the prefix chosen then. GLW_VERSION, GLW_LIBDIR and
# GLW_INCLUDEDIR come from the configuration.
set(prefix ${CMAKE_INSTALL_PREFIX})
if(prefix STREQUAL "/usr")
    set(sysconfdir /etc)
else()
    set(sysconfdir ${prefix}/etc)
endif()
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

# The engine registered system-wide, so that every user's glw, and any host,
# finds it; a user's own registration (regsvr32) comes first.
set(registry "$ENV{DESTDIR}${sysconfdir}/xdg/Glyphwright/components.ini")
message(STATUS "Installing: ${registry}")
file(WRITE ${registry} "[GLW.Application]
Library=${libdir}/libglw.so.1

[GLW.Video]
Library=${libdir}/libglw.so.1
")
