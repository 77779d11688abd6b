; The tune of examples/demo.asm: a twelve-bar boogie in A.
; Every track is a list of (value, length in rows) pairs, a row being a
; sixteenth note; each track lasts exactly SONG_ROWS (192) rows, one bar per
; line. A note value of 0 is a rest.

; Eighth notes up and down the chord: root, third, fifth, sixth, seventh.
boogie  MACRO root
        db root,2, root+4,2, root+7,2, root+9,2, root+10,2, root+9,2, root+7,2, root+4,2
        ENDM

melody_track:
        db E5,4, E5,2, G5,2, A5,4, G5,2, E5,2           ; A7
        db C5,2, Cs5,2, E5,4, 0,4, A4,4                 ; A7
        db A5,4, G5,2, E5,2, G5,4, E5,2, C5,2           ; A7
        db D5,2, Cs5,2, A4,4, 0,4, G4,2, A4,2           ; A7
        db A4,4, A4,2, C5,2, D5,4, C5,2, A4,2           ; D7
        db F5,2, Fs5,2, A5,4, 0,4, Fs5,4                ; D7
        db E5,4, E5,2, G5,2, A5,4, G5,2, E5,2           ; A7
        db C5,2, Cs5,2, E5,4, 0,6, D5,2                 ; A7
        db B4,4, B4,2, D5,2, E5,4, D5,2, B4,2           ; E7
        db A4,4, A4,2, C5,2, D5,4, C5,2, A4,2           ; D7
        db E5,2, G5,2, A5,4, G5,2, E5,2, C5,2, Cs5,2    ; A7
        db E5,4, D5,2, B4,2, Gs4,4, B4,4                ; E7

bass_track:
        boogie A2
        boogie A2
        boogie A2
        boogie A2
        boogie D2
        boogie D2
        boogie A2
        boogie A2
        boogie E2
        boogie D2
        boogie A2
        boogie E2

; Root of each bar's dominant seventh chord, arpeggiated an octave above the bass.
chord_track:
        db A3,16, A3,16, A3,16, A3,16
        db D3,16, D3,16, A3,16, A3,16
        db E3,16, D3,16, A3,16, E3,16

arp_intervals:
        db 0, 4, 7, 10              ; root, third, fifth, minor seventh

KICK    equ 1
SNARE   equ 2
HAT     equ 3

; Kick on beats 1 and 3, snare on 2 and 4, hi-hat on the off-beats.
drum_track:
        REPT 11
        db KICK,2, HAT,2, SNARE,2, HAT,2, KICK,2, HAT,2, SNARE,2, HAT,2
        ENDM
        db KICK,2, HAT,2, SNARE,2, HAT,2, KICK,2, HAT,2, SNARE,1, SNARE,1, SNARE,1, SNARE,1

; Drum sounds, by drum number from 1: a flag byte (1 = restart the envelope),
; then one entry per frame: volume (16 = follow the envelope), noise period
; (0 = no noise), note (0 = no tone); DRUM_END ends the sound.
DRUM_END equ 0FFh

drum_sounds:
        dw kick_sound, snare_sound, hat_sound

kick_sound:                         ; a fast falling pitch
        db 0
        db 15,0,A3, 14,0,D3, 12,0,A2, 9,0,E2
        db DRUM_END
snare_sound:                        ; noise fading with the envelope, a tone at the hit
        db 1
        db 16,6,A3, 16,6,0, 16,6,0, 16,6,0, 16,6,0
        db DRUM_END
hat_sound:                          ; two frames of the highest noise
        db 0
        db 10,1,0, 6,1,0
        db DRUM_END
