; Players that need the interrupt's data byte to be the idle bus's #FF.

        org 0x9000

; Interrupt mode 0, as the init routine finds it: it waits for two
; interrupts before it sets a tone. Only RST #38 (#FF on the bus) enables
; interrupts again (the EI at #0038) between the two waits.
        public im0_init, im0_play
im0_init:
        ei
        halt
        halt
        call set_tone
im0_play:
        ret

; Interrupt mode 2 (a song without an interrupt routine): the vector sits
; at I * 256 + #FF and its handler sets the tone.
        public im2_ff_init
im2_ff_init:
        ld a,0x80
        ld i,a
        ld hl,im2_ff_handler
        ld (0x80ff),hl
        ret
im2_ff_handler:
        jr set_tone

; Tone A with period 100 at full volume.
set_tone:
        ld e,0
        ld a,100
        call im_write
        ld e,7
        ld a,0x3e
        call im_write
        ld e,8
        ld a,15
        call im_write
        ret

; Writes A to register E.
im_write:
        ld bc,0xfffd
        out (c),e
        ld b,0xbf
        out (c),a
        ret
