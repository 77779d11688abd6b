; Tonecast beeper demo: "Tonecast Reel", eight bars of arpeggios in A for the
; ZX Spectrum's own speaker (port #FE, bit 4), which loops every 12.8 s.
;
; The player never returns from init and keeps interrupts off, as beeper
; players do: every half period of a note is one pass of a counted loop of
; 48 + 16 d T-states, so the pitch is exact to that step. The sound chip is
; never touched, so automatic detection finds a beeper tune.
;
; Build with tools/build_demo.sh, which runs
;     tools/make_beeper_notes.py examples/demo_beeper_notes.asm
;     pasmo -I examples examples/demo_beeper.asm examples/demo_beeper.ay

LOAD_ADDRESS    equ 8000h
STACK_ADDRESS   equ 0F000h

be_word MACRO value
        db HIGH (value), LOW (value)
        ENDM

; ---------------------------------------------------------------- file header

        org LOAD_ADDRESS - 20
file_header:
        db "ZXAYEMUL"
        db 3                        ; file version
        db 0                        ; any player version
        be_word 0                   ; no special player
        be_word author - $
        be_word misc - $
        db 0                        ; one song
        db 0                        ; the first is the main song
        be_word song_table - $
        IF $ - file_header NE 20
        .ERROR The file header must be 20 bytes long
        ENDIF

; ---------------------------------------------------------------- player block

        org LOAD_ADDRESS
player_start:

init:
        di
restart:
        ld ix,notes
        xor a
note:
        ld c,(ix+0)                 ; BC: half periods to play
        ld b,(ix+1)
        ld d,(ix+2)                 ; the delay of one half period
        ld l,(ix+3)                 ; 10h toggles the speaker, 0 holds it
note_loop:
        xor l                       ; 4
        out (0FEh),a                ; 11
        ld e,d                      ; 4
wait:
        dec e                       ; 4
        jr nz,wait                  ; 12, 7 for the last
        dec bc                      ; 6
        ld h,a                      ; 4
        ld a,b                      ; 4
        or c                        ; 4
        ld a,h                      ; 4
        jr nz,note_loop             ; 12
        ld de,4
        add ix,de
        ld a,(ix+0)
        or (ix+1)
        ld a,h
        jr nz,note
        jr restart

notes:
        INCLUDE "demo_beeper_notes.asm"

player_end:

; ---------------------------------------------------------------- file records

song_table:
        be_word song_name - $
        be_word song_data - $

song_data:
        db 0, 1, 2, 3               ; channels A, B, C and noise as they are
        be_word TUNE_FRAMES         ; song length in interrupt periods
        be_word 0                   ; no fade
        db 0, 0                     ; register start value
        be_word points - $
        be_word blocks - $

points:
        be_word STACK_ADDRESS
        be_word init
        be_word 0                   ; no interrupt routine

blocks:
        be_word player_start        ; load address
        be_word player_end - player_start
        be_word player_start - $    ; the block's bytes
        be_word 0                   ; end of the block list

author: db "Tonecast", 0
misc:   db "Tonecast beeper demo, ZX Spectrum speaker: eight bars of arpeggios; loops every 12.8 s", 0
song_name: db "Tonecast Reel", 0

        END
