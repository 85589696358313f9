# Run by cpack after it made the .deb: the ar members of a Debian package (debian-binary,
# control.tar.*, data.tar.*) carry the mode of the files cpack wrote them from, which the
# builder's umask decides (0600 under 077); dpkg-deb gives them 0644 always, and so does this.
# Each member's header is 60 bytes of text after the 8 of "!<arch>\n": its mode, 8 bytes of
# octal, stands 40 bytes in, its size, 10 bytes of decimal, 48 bytes in, and its data follows,
# padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  set(at 8)
  while(at LESS package_size)
    math(EXPR mode_at "${at} + 40")
    math(EXPR size_at "${at} + 48")
    file(READ "${package}" member_size OFFSET ${size_at} LIMIT 10)
    string(STRIP "${member_size}" member_size)
    execute_process(COMMAND sh -c "printf '100644  ' | dd of='${package}' bs=1 seek=${mode_at} conv=notrunc status=none"
      RESULT_VARIABLE written)
    if(NOT written EQUAL 0)
      message(FATAL_ERROR "cannot set the modes of the members of ${package}")
    endif()
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
