-- The site's name, printed at the head of the trail's reports, is a site
-- setting too: set by an administrator through the same function, logged by
-- the server in the session operator's name. At most 100 characters, none of
-- them a control character or a line break.

SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION paramconfig_api.set_site_setting(p_name text, p_value text, p_log jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_value IS NULL
       OR NOT ((p_name = 'OnlyApprovedProfiles' AND p_value IN ('0', '1'))
               OR (p_name = 'SiteName' AND char_length(p_value) <= 100
                   AND p_value !~ '[\u0001-\u001f\u007f-\u009f\u2028\u2029\u200b-\u200f\u202a-\u202e\u2060-\u2064\ufeff]')) THEN
        RAISE EXCEPTION 'No such site setting or value.' USING ERRCODE = '22023';
    END IF;
    INSERT INTO SiteSettings (Name, Value) VALUES (p_name, p_value)
        ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value;
    PERFORM paramconfig_log(p_log, caller.UserId, NULL, NULL);
END
$function$;

DO $do$
BEGIN
    EXECUTE format('ALTER FUNCTION paramconfig_api.set_site_setting(text, text, jsonb) SET search_path = %I, pg_temp',
                   current_schema());
END
$do$;
REVOKE ALL ON FUNCTION paramconfig_api.set_site_setting(text, text, jsonb) FROM PUBLIC;
