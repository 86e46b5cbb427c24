# The update key a build is given, read as the desktop program reads it, so
# that a key it could never use stops the configure instead of shipping a
# program that can never update.
#
# TARNWICK_UPDATE_PUBKEY is the Base64 of the whole minisign public key file
# (padded, nothing else in it): its comment line, then the key line, which
# is itself Base64 of "Ed", the 8-byte key id and the 32-byte key. The
# desktop program takes no other form; the key line alone is the common
# mistake and is named as such.
#
#   tarnwick_update_key_problem(KEY OUT): OUT is empty when KEY is empty or
#     reads as a key, else the sentence that says what is wrong.
#   tarnwick_update_pair_problem(ENDPOINT KEY OUT): OUT is empty when both
#     or neither are given and the endpoint is an https address; either
#     alone, or an endpoint the update check would refuse to ask (http, or
#     no address at all), ships a build that never updates, and OUT is the
#     sentence that names the setting.
#   cmake -DTARNWICK_UPDATE_PUBKEY=... [-DTARNWICK_UPDATE_ENDPOINT=...] -P cmake/update_key.cmake
#     the same checks on their own (the pair only when the endpoint is
#     given); fails with the sentence.

set(TARNWICK_UPDATE_KEY_COMMAND "-DTARNWICK_UPDATE_PUBKEY=$(base64 -w0 minisign.pub)")

# The bytes (as decimal numbers) of strict Base64 text: padded to a
# multiple of four, no white space. OUT is "invalid" when the text is not
# that.
function(_tw_base64_bytes text out)
  set(${out} "invalid" PARENT_SCOPE)
  string(LENGTH "${text}" length)
  math(EXPR rest "${length} % 4")
  if(length EQUAL 0 OR NOT rest EQUAL 0)
    return()
  endif()
  if(NOT text MATCHES "^[A-Za-z0-9+/]*(|=|==)$")
    return()
  endif()
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(bytes "")
  set(bits 0)
  set(held 0)
  math(EXPR last "${length} - 1")
  foreach(i RANGE 0 ${last})
    string(SUBSTRING "${text}" ${i} 1 c)
    if(c STREQUAL "=")
      # Padding only at the end (the pattern above), and the bits it
      # stands in for must be zero.
      math(EXPR stray "${held} & ((1 << ${bits}) - 1)")
      if(NOT stray EQUAL 0)
        return()
      endif()
      break()
    endif()
    string(FIND "${alphabet}" "${c}" value)
    math(EXPR held "((${held} << 6) | ${value}) & 4095")
    math(EXPR bits "${bits} + 6")
    if(bits GREATER_EQUAL 8)
      math(EXPR bits "${bits} - 8")
      math(EXPR byte "(${held} >> ${bits}) & 255")
      list(APPEND bytes ${byte})
    endif()
  endforeach()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# TRUE when the bytes are UTF-8 (no overlong forms, no surrogates, nothing
# past U+10FFFF).
function(_tw_utf8_valid bytes out)
  set(${out} FALSE PARENT_SCOPE)
  set(need 0)
  set(low 128)
  set(high 191)
  foreach(b IN LISTS bytes)
    if(need GREATER 0)
      if(b LESS low OR b GREATER high)
        return()
      endif()
      math(EXPR need "${need} - 1")
      set(low 128)
      set(high 191)
    elseif(b LESS 128)
    elseif(b GREATER_EQUAL 194 AND b LESS_EQUAL 223)
      set(need 1)
    elseif(b GREATER_EQUAL 224 AND b LESS_EQUAL 244)
      # Three bytes from E0, four from F0; after E0, ED, F0 and F4 the next
      # byte's range is narrower (no overlong form, no surrogate, nothing
      # past U+10FFFF).
      if(b LESS 240)
        set(need 2)
      else()
        set(need 3)
      endif()
      if(b EQUAL 224)
        set(low 160)
      elseif(b EQUAL 237)
        set(high 159)
      elseif(b EQUAL 240)
        set(low 144)
      elseif(b EQUAL 244)
        set(high 143)
      endif()
    else()
      return()
    endif()
  endforeach()
  if(need EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# TRUE when the bytes are a key line's: "Ed", the key id and the key.
function(_tw_is_key_line bytes out)
  list(LENGTH bytes count)
  list(SUBLIST bytes 0 2 lead)
  if(count EQUAL 42 AND lead STREQUAL "69;100")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tarnwick_update_key_problem key out)
  set(${out} "" PARENT_SCOPE)
  if(key STREQUAL "")
    return()
  endif()
  set(how "Give the Base64 of the whole public key file: ${TARNWICK_UPDATE_KEY_COMMAND}")
  _tw_base64_bytes("${key}" file)
  if(file STREQUAL "invalid")
    set(${out} "TARNWICK_UPDATE_PUBKEY is not Base64 text (padded, with no spaces or line breaks). ${how}"
        PARENT_SCOPE)
    return()
  endif()
  _tw_is_key_line("${file}" key_line)
  if(key_line)
    set(${out} "TARNWICK_UPDATE_PUBKEY is the key line of the public key file, not the whole file. ${how}"
        PARENT_SCOPE)
    return()
  endif()
  _tw_utf8_valid("${file}" text)
  if(NOT text)
    set(${out} "TARNWICK_UPDATE_PUBKEY does not decode to text, so it is no public key file. ${how}" PARENT_SCOPE)
    return()
  endif()

  # Its lines: split at line feeds, a carriage return before one dropped,
  # a final line feed allowed.
  set(lines "")
  set(line "")
  set(open FALSE)
  foreach(b IN LISTS file)
    if(b EQUAL 10)
      unset(last)
      list(POP_BACK line last)
      if(DEFINED last AND NOT last EQUAL 13)
        list(APPEND line ${last})
      endif()
      string(REPLACE ";" "," line "${line}")
      list(APPEND lines "[${line}]")
      set(line "")
      set(open FALSE)
    else()
      list(APPEND line ${b})
      set(open TRUE)
    endif()
  endforeach()
  if(open)
    unset(last)
    list(POP_BACK line last)
    if(NOT last EQUAL 13)
      list(APPEND line ${last})
    endif()
    string(REPLACE ";" "," line "${line}")
    list(APPEND lines "[${line}]")
  endif()
  list(LENGTH lines count)
  if(NOT count EQUAL 2)
    set(${out} "TARNWICK_UPDATE_PUBKEY does not decode to the two lines of a public key file. ${how}" PARENT_SCOPE)
    return()
  endif()
  list(GET lines 0 comment)
  list(GET lines 1 key_text)
  string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" comment "${comment}")
  string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" key_text "${key_text}")
  string(REPLACE "," ";" comment "${comment}")
  string(REPLACE "," ";" key_text "${key_text}")
  # "untrusted comment: "
  set(prefix 117 110 116 114 117 115 116 101 100 32 99 111 109 109 101 110 116 58 32)
  list(LENGTH comment comment_length)
  set(begins FALSE)
  if(comment_length GREATER_EQUAL 19)
    list(SUBLIST comment 0 19 head)
    if(head STREQUAL "${prefix}")
      set(begins TRUE)
    endif()
  endif()
  if(NOT begins)
    set(${out} "TARNWICK_UPDATE_PUBKEY's first line is not the \"untrusted comment: \" of a public key file. ${how}"
        PARENT_SCOPE)
    return()
  endif()
  set(chars "")
  foreach(b IN LISTS key_text)
    # Only what Base64 is written with; anything else makes it no key.
    if(NOT (b EQUAL 43 OR b EQUAL 47 OR b EQUAL 61 OR (b GREATER_EQUAL 48 AND b LESS_EQUAL 57) OR
            (b GREATER_EQUAL 65 AND b LESS_EQUAL 90) OR (b GREATER_EQUAL 97 AND b LESS_EQUAL 122)))
      set(chars "!")
      break()
    endif()
    string(ASCII ${b} c)
    string(APPEND chars "${c}")
  endforeach()
  _tw_base64_bytes("${chars}" raw)
  set(usable FALSE)
  if(NOT raw STREQUAL "invalid")
    _tw_is_key_line("${raw}" usable)
  endif()
  if(NOT usable)
    set(${out} "TARNWICK_UPDATE_PUBKEY's key line is not a minisign Ed25519 public key. ${how}" PARENT_SCOPE)
  endif()
endfunction()

function(tarnwick_update_pair_problem endpoint key out)
  set(${out} "" PARENT_SCOPE)
  set(both "a build updates only with both.")
  # What the program's HTTPS client asks: the scheme https (in any case), a
  # host, and no white space anywhere.
  set(space " \t\r\n")
  if(NOT endpoint STREQUAL "" AND NOT endpoint MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[^/?#${space}]+([/?#][^${space}]*)?$")
    set(${out} "TARNWICK_UPDATE_ENDPOINT is \"${endpoint}\", which is not an https address: the program asks for the \
release manifest over https only. Give its https:// address, or leave both empty." PARENT_SCOPE)
  elseif(endpoint STREQUAL "" AND NOT key STREQUAL "")
    set(${out} "TARNWICK_UPDATE_PUBKEY is set but TARNWICK_UPDATE_ENDPOINT is empty: ${both} Give the release \
manifest's address too, or leave both empty." PARENT_SCOPE)
  elseif(NOT endpoint STREQUAL "" AND key STREQUAL "")
    set(${out} "TARNWICK_UPDATE_ENDPOINT is set but TARNWICK_UPDATE_PUBKEY is empty: ${both} Give the public key \
too, or leave both empty." PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tarnwick_update_key_problem("${TARNWICK_UPDATE_PUBKEY}" problem)
  if(NOT problem AND DEFINED TARNWICK_UPDATE_ENDPOINT)
    tarnwick_update_pair_problem("${TARNWICK_UPDATE_ENDPOINT}" "${TARNWICK_UPDATE_PUBKEY}" problem)
  endif()
  if(problem)
    message(FATAL_ERROR "${problem}")
  endif()
endif()
