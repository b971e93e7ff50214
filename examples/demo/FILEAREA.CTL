% FILEAREA.CTL for the Varnock demo BBS
; Each area is a block of keyword lines, ended by End Area.

Area 0
        FileAccess      Normal

        FileInfo        General uploads and downloads
        Download        \Max\File\General\
        Upload          \Max\File\Upload\
End Area

Area UTILS
        FileAccess      Normal

        FileInfo        DOS utilities
        Download        \Max\File\Utils\
        Upload          \Max\File\Upload\
End Area

Area SYSOP
        FileAccess      Sysop

        FileInfo        Sysop only: nodelists and tools
        Download        \Max\File\Sysop\
        Upload          \Max\File\Sysop\
End Area

Area GAMES
        FileAccess      Worthy

        FileInfo        Door games and shareware games
        Download        \Max\File\Games\
        Upload          \Max\File\Upload\
End Area
