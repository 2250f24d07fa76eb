# bash completion for tessarine-snap                                   -*- shell-script -*-
# The options come from the program's own --help, so new ones complete without a change here.

_tessarine_snap()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --format)
            # The picture formats -o and --format take (tessarine-snap --help, WHERE).
            COMPREPLY=($(compgen -W 'png jpg jpeg tif tiff bmp gif pcx tga pxm ppm pgm pbm
                jp2 j2k wmf emf pdf ps wbmp dcx webp' -- "$cur"))
            return
            ;;
        --geometry)
            COMPREPLY=($(compgen -W 'as-is display 4:3 16:9 47:20' -- "$cur"))
            return
            ;;
        --depth)
            COMPREPLY=($(compgen -W '8 16' -- "$cur"))
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        --folder)
            _filedir -d
            return
            ;;
        --at | --from | --to | --every | --count | --frame | --sheet | --width | --height | \
            --quality | -j | --jobs | --name | --name-template | --thumbnail)
            # A number, time or name to type.
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _tessarine_snap tessarine-snap

# ex: filetype=sh
