# Run by cpack after its staging install and before it packs: every directory of the stage gets
# 0755, which the staging install's mkdir gives only under a umask such as 022 (under 077 they
# come out 0700, lintian's non-standard-dir-perm, and the package differs from one built under
# 022). The files keep the modes that install() gives them, which no umask changes.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries ITEMS "${CPACK_TEMPORARY_DIRECTORY}")
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
