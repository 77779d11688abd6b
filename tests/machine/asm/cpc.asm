; A CPC player: the sound chip is reached through the 8255. Port A
; (0xF4xx) holds the chip's data, port C (0xF6xx) bits 7 and 6 its bus
; control: 0xC0 latch address, 0x80 write, 0x40 read, 0x00 inactive.

        org 0xB000

        public cpc_init, cpc_play, cpc_readback
cpc_init:                       ; T = 21
        ld bc,0xf407            ; 10
                                ; T = 31: first sound-port write
        out (c),c               ; port A = 7
        ld bc,0xf6c0
        out (c),c               ; latch address
        ld bc,0xf600
        out (c),c               ; inactive: register 7 selected
        ld bc,0xf43f
        out (c),c               ; port A = 0x3F
        ld bc,0xf680
        out (c),c               ; write
        ld bc,0xf600
        out (c),c               ; inactive: register 7 = 0x3F
        ld bc,0xf640
        out (c),c               ; read: the 8255 latches register 7
        ld b,0xf4
        in a,(c)
        ld (cpc_readback),a
        ld a,8
        ld e,15
        call cpc_write          ; amplitude A = 15
        ret
cpc_play:
        ret

; Writes E to register A.
cpc_write:
        ld b,0xf4
        out (c),a
        ld bc,0xf6c0
        out (c),c
        ld bc,0xf600
        out (c),c
        ld b,0xf4
        out (c),e
        ld bc,0xf680
        out (c),c
        ld bc,0xf600
        out (c),c
        ret

cpc_readback:
        db 0
