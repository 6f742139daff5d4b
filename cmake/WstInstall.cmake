# What `cmake --install` puts under the prefix, and the programs' own icons.
#
#   <prefix>/bin/<program>
#   <prefix>/share/applications/<program>.desktop
#   <prefix>/share/icons/hicolor/128x128/apps/<program>.png
#   <prefix>/share/<program>/...            shared files a program reads (wst_install_shared)
include(GNUInstallDirs)

# wst_program_desktop(<program> <folder>)
# The program's window icon <folder>/<program>.png is built into it as ":/icons/<program>.png";
# the program, that icon and <folder>/<program>.desktop are installed.
function(wst_program_desktop program folder)
  qt_add_resources(${program} ${program}_icon PREFIX /icons BASE ${folder}
                   FILES ${folder}/${program}.png)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${folder}/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${folder}/${program}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endfunction()

# wst_install_shared(<program> <subfolder> <files...>)
# Copies the files into share/<program>/<subfolder> next to the built program (the build tree's
# resource folder, bin/share/<program>) after each build, and installs them to
# <prefix>/share/<program>/<subfolder>.
function(wst_install_shared program subfolder)
  set(target_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/share/${program}/${subfolder})
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${target_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${target_dir}/${name})
  endforeach()
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_DATADIR}/${program}/${subfolder})
endfunction()
