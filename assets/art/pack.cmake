# Packs the generated images into the game's datafiles with Allegro's dat
# tool: objects in index order (-n0), grabber-only properties stripped
# (-s1), so that two builds give the same bytes.
# Called with -DDAT=<dat tool> -DSRC=<gen_art output> -DOUT=<bitmap folder>.

# Index order of each datafile's objects.
set(menu_objects ship_icon.bmp backdrop.bmp title.bmp)
set(font_objects score_font.bmp message_font.bmp)
set(level_objects shot_4.bmp enemy_shot.bmp pause.bmp panel.bmp ship.bmp
    special.bmp shot_1.bmp shot_2.bmp shot_3.bmp)
set(enemi_objects enemy_0.bmp enemy_1.bmp enemy_2.bmp enemy_3.bmp enemy_4.bmp
    enemy_5.bmp enemy_6.bmp)
set(bonus_objects bonus_weapon.bmp bonus_points.bmp bonus_life.bmp
    bonus_invulnerable.bmp bonus_shot_up.bmp bonus_shot_down.bmp)
set(explode_objects)
foreach(i RANGE 0 16)
  if(i LESS 10)
    list(APPEND explode_objects explode_0${i}.bmp)
  else()
    list(APPEND explode_objects explode_${i}.bmp)
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUT})
foreach(name menu font level enemi bonus explode)
  if(name STREQUAL "font")
    # Fonts come from glyph-grid images; one ink colour makes mono fonts.
    set(type_args -t FONT)
  else()
    # Bitmaps stay true colour; the game converts them to its depth on load.
    set(type_args -bpp 24 -t BMP)
  endif()
  set(target ${OUT}/${name}.dat)
  set(temp ${OUT}/${name}.dat.new)
  file(REMOVE ${temp})
  execute_process(
    COMMAND ${DAT} -n0 -s1 -c2 ${type_args} -a ${temp} ${${name}_objects}
    WORKING_DIRECTORY ${SRC}/${name}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT EXISTS ${temp})
    message(FATAL_ERROR "dat failed for ${name}.dat:\n${output}")
  endif()
  file(RENAME ${temp} ${target})
endforeach()
