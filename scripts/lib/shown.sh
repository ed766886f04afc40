# Outside values in the run scripts' error lines, shown the way the programs show them: one line, no
# terminal sequence, at most 200 characters.
# shellcheck shell=bash

# Prints `text` for an error line: control characters as \n, \r, \t, \0 or \u{hex} (C0, DEL and C1), a
# byte that is not part of well-formed UTF-8 as \xNN, everything else as it is; a text of more than 200
# characters is cut after 200 with "…" and its whole length, e.g. "aaa… (100000 bytes)".
shown() { # text
  local LC_ALL=C
  local text=$1 out="" i=0 chars=0 len=${#1} lead need next k code min
  while ((i < len && chars < 200)); do
    printf -v lead '%d' "'${text:i:1}"
    ((lead < 0)) && ((lead += 256))
    ((chars += 1))
    if ((lead < 0x80)); then
      case $lead in
        0) out+='\0' ;;
        9) out+='\t' ;;
        10) out+='\n' ;;
        13) out+='\r' ;;
        *)
          if ((lead < 0x20 || lead == 0x7f)); then
            printf -v k '\\u{%x}' "$lead"
            out+=$k
          else
            out+=${text:i:1}
          fi
          ;;
      esac
      ((i += 1))
      continue
    fi
    # A multi-byte sequence: its length from the lead byte, the smallest code point it may carry.
    if ((lead >= 0xc2 && lead <= 0xdf)); then
      need=1 code=$((lead & 0x1f)) min=0x80
    elif ((lead >= 0xe0 && lead <= 0xef)); then
      need=2 code=$((lead & 0x0f)) min=0x800
    elif ((lead >= 0xf0 && lead <= 0xf4)); then
      need=3 code=$((lead & 0x07)) min=0x10000
    else
      need=0
    fi
    for ((k = 1; k <= need; k++)); do
      ((i + k < len)) || break
      printf -v next '%d' "'${text:i+k:1}"
      ((next < 0)) && ((next += 256))
      ((next >= 0x80 && next <= 0xbf)) || break
      code=$(((code << 6) | (next & 0x3f)))
    done
    if ((need > 0 && k > need && code >= min && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff))); then
      if ((code <= 0x9f)); then
        printf -v k '\\u{%x}' "$code"
        out+=$k
      else
        out+=${text:i:need+1}
      fi
      ((i += need + 1))
    else
      printf -v k '\\x%02x' "$lead"
      out+=$k
      ((i += 1))
    fi
  done
  ((i < len)) && out+="… ($len bytes)"
  printf '%s' "$out"
}
