# bash completion for glw, the command-line host of Glyphwright: its
# commands, each command's options and their values, and the kinds of files
# each argument takes.

_glw_files() {
    # Files matching the extended pattern $1 (in any case), and folders.
    local IFS=$'\n' extglob
    extglob=$(shopt -p extglob)
    shopt -s extglob
    local -a found
    found=($(compgen -f -X "!@($1)" -- "$cur"; compgen -d -- "$cur"))
    eval "$extglob"
    COMPREPLY+=("${found[@]}")
}

_glw() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    COMPREPLY=()
    local commands="about asciivideo avi2bmp banner bmp2avi convcoul help img2txt luminosite open print txt2img"
    local pictures='*.@(bmp|BMP|png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|ico|ICO|tif|TIF|tiff|TIFF)'
    local texts='*.@(txt|TXT)'

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}

    case $prev in
    --colors) COMPREPLY=($(compgen -W "16 256 truecolor" -- "$cur")); return ;;
    --font)
        [[ $command == banner ]] && COMPREPLY=($(compgen -W "1 2 3" -- "$cur"))
        return ;;
    --mode) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur")); return ;;
    --style) COMPREPLY=($(compgen -W "classique ramp dither shape" -- "$cur")); return ;;
    --levels) COMPREPLY=($(compgen -W "auto" -- "$cur")); return ;;
    --dither) COMPREPLY=($(compgen -W "floyd-steinberg ordered" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "utf8 engine" -- "$cur")); return ;;
    --codec)
        COMPREPLY=($(compgen -W "list raw mjpeg mpeg4 ffv1 huffyuv cinepak msvideo1" -- "$cur"))
        return ;;
    --html) _glw_files '*.@(html|htm|HTML|HTM)'; return ;;
    --config) _glw_files '*.glwcfg'; return ;;
    --output) _glw_files "$texts"; return ;;
    --zoom | --width | --height | --deform | --ramp | --fps | --quality | --keyframes | \
        --datarate | --size | --fg | --gradient | --brightness | --contrast | --gamma | \
        --sharpen | --crop)
        return ;;
    -z | -w | -s | -d | -r | -m) return ;;
    -o) _glw_files "$texts"; return ;;
    -f)
        [[ $command == banner ]] && COMPREPLY=($(compgen -W "1 2 3" -- "$cur"))
        [[ $command == banner ]] && return ;;
    esac
    if [[ $cur == --color=* ]]; then
        COMPREPLY=($(compgen -P "--color=" -W "auto always never" -- "${cur#--color=}"))
        return
    fi

    local options=""
    case $command in
    img2txt) options="--zoom --width --height --size --fit --deform --ramp --invert --color --color= --colors --html --style --brightness --contrast --gamma --levels --sharpen --font --dither --sort-ramp --crop --format --progress --no-progress" ;;
    txt2img) options="--mode --deform --ramp --progress --no-progress" ;;
    banner) options="--font --output --html --fg --gradient --color --color= --colors" ;;
    bmp2avi) options="--fps --codec --quality --keyframes --datarate --progress --no-progress" ;;
    avi2bmp) options="--progress --no-progress" ;;
    asciivideo) options="--config --codec --fps --fit-source --no-audio --progress --no-progress" ;;
    print) options="--font --size" ;;
    open) options="--raw" ;;
    help) ((cword == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help --version" -- "$cur"))
        [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi

    # The position of this argument among the command's own (options and
    # their values left out).
    local i n=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
        --zoom | --width | --height | --deform | --ramp | --html | --colors | --mode | --font | \
            --output | --fg | --gradient | --fps | --codec | --quality | --keyframes | \
            --datarate | --size | --config | --style | --brightness | --contrast | --gamma | \
            --levels | --sharpen | --dither | --crop | --format)
            ((i++)) ;;
        -z | -w | -s | -d | -r | -m | -o) ((i++)) ;;
        -f) [[ $command == banner ]] && ((i++)) ;;
        -*) ;;
        *) ((n++)) ;;
        esac
    done
    case $command:$n in
    img2txt:0) _glw_files "$pictures" ;;
    img2txt:1 | txt2img:0 | print:0) _glw_files "$texts" ;;
    txt2img:1) _glw_files '*.@(bmp|BMP)' ;;
    bmp2avi:0) _glw_files '*.@(bmp|BMP)' ;;
    bmp2avi:1 | avi2bmp:0) _glw_files '*.@(avi|AVI)' ;;
    avi2bmp:1) COMPREPLY=($(compgen -d -- "$cur")) ;;
    asciivideo:0) COMPREPLY=($(compgen -f -- "$cur")) ;;
    asciivideo:1) _glw_files '*.@(avi|AVI|mkv|MKV|mp4|MP4|webm|WEBM)' ;;
    open:0) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}

complete -F _glw -o filenames glw
