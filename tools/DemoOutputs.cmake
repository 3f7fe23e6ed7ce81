# The files each generator of kmdemogen writes, relative to the demo folder. The tools tests check
# that every generator writes exactly its list and that this list of generators is complete.
set(KM_DEMO_GENERATORS sounds music sprites cursors gui hud fonts videos tilesets level units effects)
set(KM_DEMO_OUTPUTS_sounds
    SFX/gui/click.wav
    SFX/gui/hover.wav
    SFX/gui/open.wav
    SFX/buildings/collapse.wav
    SFX/lng/en/trooper/ack1.wav
    SFX/lng/en/trooper/stop1.wav
    SFX/lng/en/trooper/attack1.wav
    SFX/lng/en/trooper/die1.wav
    SFX/lng/en/aitrooper/ack1.wav
    SFX/lng/en/aitrooper/stop1.wav
    SFX/lng/en/aitrooper/attack1.wav
    SFX/lng/en/aitrooper/die1.wav
    SFX/lng/en/cyborg/ack1.wav
    SFX/lng/en/cyborg/stop1.wav
    SFX/lng/en/cyborg/attack1.wav
    SFX/lng/en/cyborg/die1.wav
    SFX/lng/en/underattack.wav
    SFX/lng/en/unitready.wav
    SFX/lng/en/buildingready.wav
)
set(KM_DEMO_OUTPUTS_music music/menu.ogg)
set(KM_DEMO_OUTPUTS_sprites GFX/STANDARD.MTU)
set(KM_DEMO_OUTPUTS_cursors GFX/GUI.tgc)
set(KM_DEMO_OUTPUTS_gui GUI/logo.tga GUI/background_4_3.tga GUI/background_16_10.tga)
set(KM_DEMO_OUTPUTS_hud GFX/HUD.tgc)
set(KM_DEMO_OUTPUTS_fonts
    GFX/fonts/fnt_system.fnt
    GFX/fonts/fnt_small.fnt
    GFX/fonts/fnt_tiny.fnt
    GFX/fonts/fnt_ingame.fnt
    GFX/fonts/fnt_ingame_bold.fnt
    GFX/fonts/fnt_dialog.fnt
    GFX/fonts/fnt_digital.fnt
    GFX/fonts/fnt_ig0.fnt
    GFX/fonts/fnt_ig1.fnt
    GFX/fonts/fnt_ig2.fnt
    GFX/fonts/fnt_ig3.fnt
    GFX/fonts/fnt_ig4.fnt
    GFX/fonts/fnt_ig5.fnt
    GFX/fonts/fnt_ig6.fnt
    GFX/fonts/fnt_ig7.fnt
    GFX/fonts/fnt_ig8.fnt
    GFX/fonts/fnt_ig9.fnt
    GFX/fonts/fnt_ig10.fnt
    GFX/fonts/fnt_ig11.fnt
    GFX/fonts/fnt_ig12.fnt
    GFX/fonts/fnt_ig13.fnt
    GFX/fonts/fnt_ig14.fnt
    GFX/fonts/fnt_ig15.fnt
)
set(KM_DEMO_OUTPUTS_videos video/zov.avi video/kmintro.avi)
set(KM_DEMO_OUTPUTS_tilesets
    GFX/DemoTerrain.tsn
    GFX/HumanBuildings.tsn
    GFX/AIBuildings.tsn
    GFX/CultBuildings.tsn
)
set(KM_DEMO_OUTPUTS_level Levels/demo.lvd Levels/demo.act Levels/demo.OBD)
set(KM_DEMO_OUTPUTS_units GFX/DemoUnits.tgc)
set(KM_DEMO_OUTPUTS_effects GFX/Effects.g3d GFX/Effects.tgc GFX/EFFECTS.MTU)
